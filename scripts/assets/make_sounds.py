#!/usr/bin/env python3
"""Synthesizes the game's sound clips into assets/sounds/*.wav (16-bit PCM mono, 44.1 kHz).

Only the standard library is used, and the noise generator is seeded, so every run writes the
same bytes. Piece sounds are modal "wood" models: a filtered noise transient that excites a few
inharmonic, quickly decaying partials. Musical cues use soft bell and marimba tones.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT_DIR = os.path.join(ROOT, "assets", "sounds")

# Loudness target: the loudest 50 ms stretch of every clip sits at the same RMS level, so a
# short click and a long chime come out about equally loud. Peaks never pass PEAK_LIMIT.
TARGET_RMS = 10 ** (-15.0 / 20.0)
PEAK_LIMIT = 10 ** (-1.0 / 20.0)
# Small deliberate trims (dB): taps that sound many times a game sit a little lower.
TRIM_DB = {"pencilTap": -3.0, "clackHard": -2.0, "clickclack": -1.5}
FADE_IN = 0.0015
FADE_OUT = 0.012


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def edge_fade(xs, fade_in=0.0008, fade_out=0.008):
    """Raised-cosine edges, so a layer that starts or stops mid-ring never clicks."""
    out = list(xs)
    n_in = min(len(out) // 2, max(1, int(fade_in * RATE)))
    n_out = min(len(out) // 2, max(1, int(fade_out * RATE)))
    for i in range(n_in):
        out[i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_in)
    for i in range(n_out):
        out[len(out) - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_out)
    return out


def mix_into(dst, src, at=0.0, gain=1.0):
    src = edge_fade(src)
    start = int(round(at * RATE))
    need = start + len(src)
    if need > len(dst):
        dst.extend([0.0] * (need - len(dst)))
    for i, v in enumerate(src):
        dst[start + i] += gain * v
    return dst


class Biquad:
    """RBJ cookbook filters, direct form I."""

    def __init__(self, kind, freq, q):
        w = 2 * math.pi * freq / RATE
        cw, sw = math.cos(w), math.sin(w)
        alpha = sw / (2 * q)
        if kind == "lowpass":
            b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        elif kind == "highpass":
            b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        elif kind == "bandpass":
            b = [alpha, 0.0, -alpha]
        else:
            raise ValueError(kind)
        a = [1 + alpha, -2 * cw, 1 - alpha]
        self.b = [x / a[0] for x in b]
        self.a = [1.0, a[1] / a[0], a[2] / a[0]]

    def run(self, xs):
        b0, b1, b2 = self.b
        _, a1, a2 = self.a
        x1 = x2 = y1 = y2 = 0.0
        out = []
        for x in xs:
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x, y1, y
            out.append(y)
        return out


def noise(rng, seconds):
    return [rng.uniform(-1.0, 1.0) for _ in range(int(round(seconds * RATE)))]


def exp_env(xs, tau, attack=0.0):
    out = []
    for i, v in enumerate(xs):
        t = i / RATE
        a = min(1.0, t / attack) if attack > 0 else 1.0
        out.append(v * a * math.exp(-t / tau))
    return out


def partials(freqs, seconds, tau=0.25, amps=None, taus=None, phase_rng=None):
    """Sum of decaying sines: the ringing modes of a struck body."""
    n = int(round(seconds * RATE))
    out = [0.0] * n
    for k, f in enumerate(freqs):
        if f >= RATE / 2:
            continue
        amp = amps[k] if amps else 1.0 / (k + 1)
        tk = taus[k] if taus else tau / (1 + 0.6 * k)
        ph = phase_rng.uniform(0, 2 * math.pi) if phase_rng else 0.0
        w = 2 * math.pi * f / RATE
        decay = math.exp(-1.0 / (tk * RATE))
        g = amp
        for i in range(n):
            out[i] += g * math.sin(w * i + ph)
            g *= decay
    return out


def wood_clack(rng, body=900.0, bright=2600.0, length=0.16, dull=1.0, hardness=1.0):
    """A piece set down on a wooden board: noise click plus short inharmonic body modes."""
    click = noise(rng, 0.012)
    click = Biquad("bandpass", bright, 1.4).run(click)
    click = exp_env(click, 0.0022 * hardness)
    ratios = [1.0, 2.32, 3.87, 5.43]
    modes = partials([body * r for r in ratios], length,
                     amps=[1.0, 0.55, 0.3, 0.16],
                     taus=[0.045 * dull, 0.028 * dull, 0.016, 0.010], phase_rng=rng)
    thump = partials([body * 0.5], length, amps=[0.5], taus=[0.03 * dull])
    out = silence(length)
    mix_into(out, modes, gain=0.55)
    mix_into(out, thump, gain=0.5)
    mix_into(out, click, gain=2.2 * hardness)
    if dull > 1.0:
        out = Biquad("lowpass", 3200.0 / dull, 0.7).run(out)
    return out


def bell(freq, seconds, tau=0.35, brightness=1.0):
    """Soft bell: fundamental, octave and a slightly stretched upper partial."""
    return partials([freq, 2.0 * freq, 3.01 * freq, 4.2 * freq], seconds,
                    amps=[1.0, 0.42 * brightness, 0.2 * brightness, 0.08 * brightness],
                    taus=[tau, tau * 0.6, tau * 0.35, tau * 0.2])


def marimba(freq, seconds, tau=0.22):
    """Mallet on a wooden bar: strong fundamental, the bar's fourth-harmonic mode, a knock."""
    tone = partials([freq, 3.93 * freq, 9.2 * freq], seconds,
                    amps=[1.0, 0.3, 0.05], taus=[tau, tau * 0.3, tau * 0.1])
    return exp_env(tone, 10.0, attack=0.003)


def glide(f0, f1, seconds, amp_env, harmonics=(1.0,), vibrato=0.0):
    """A tone whose pitch moves exponentially from f0 to f1; amp_env(t, T) gives its level."""
    n = int(round(seconds * RATE))
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = f0 * (f1 / f0) ** (t / seconds)
        f *= 1.0 + vibrato * math.sin(2 * math.pi * 5.0 * t)
        phase += 2 * math.pi * f / RATE
        v = sum(h * math.sin((k + 1) * phase) for k, h in enumerate(harmonics))
        out.append(v * amp_env(t, seconds))
    return out


def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semis -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12.0)


# ---------------------------------------------------------------- the clips

def player_move(rng):
    return wood_clack(rng, body=940.0, bright=2900.0, length=0.17)


def computer_move(rng):
    return wood_clack(rng, body=700.0, bright=1900.0, length=0.19, dull=1.5, hardness=0.8)


def double_clack(rng, body, bright, dull, hardness, gap):
    out = silence(0.0)
    mix_into(out, wood_clack(rng, body=body, bright=bright, length=0.15, dull=dull,
                             hardness=hardness), gain=0.75)
    mix_into(out, wood_clack(rng, body=body * 1.26, bright=bright * 1.35, length=0.2, dull=dull,
                             hardness=hardness * 1.15), at=gap)
    return out


def player_take(rng):
    return double_clack(rng, 1000.0, 3400.0, 1.0, 1.1, 0.075)


def computer_take(rng):
    return double_clack(rng, 740.0, 2300.0, 1.5, 0.85, 0.085)


def check_motif(rng, clack, first, second, brightness, tau):
    out = silence(0.0)
    mix_into(out, clack, gain=0.7)
    mix_into(out, bell(note(first), 0.5, tau=tau, brightness=brightness), at=0.03, gain=0.42)
    mix_into(out, bell(note(second), 0.62, tau=tau * 1.2, brightness=brightness), at=0.2,
             gain=0.48)
    return out


def player_check(rng):
    return check_motif(rng, player_move(rng), "E5", "B5", 1.0, 0.22)


def computer_check(rng):
    return check_motif(rng, computer_move(rng), "C5", "G4", 0.5, 0.2)


def player_win(rng):
    out = silence(0.0)
    for k, n in enumerate(["C5", "E5", "G5", "C6"]):
        last = k == 3
        mix_into(out, marimba(note(n), 0.75 if last else 0.45, tau=0.3 if last else 0.2),
                 at=0.11 * k, gain=0.8 if last else 0.62)
    mix_into(out, bell(note("C6"), 0.75, tau=0.3, brightness=0.6), at=0.33, gain=0.3)
    mix_into(out, bell(note("G5"), 0.75, tau=0.3, brightness=0.4), at=0.34, gain=0.2)
    return out


def computer_win(rng):
    out = silence(0.0)
    for k, n in enumerate(["G4", "Eb4", "C4"]):
        last = k == 2
        tone = bell(note(n), 0.8 if last else 0.5, tau=0.38 if last else 0.26, brightness=0.35)
        mix_into(out, exp_env(tone, 10.0, attack=0.012), at=0.22 * k, gain=0.6)
    under = glide(note("C3"), note("C3"), 0.8, lambda t, T: math.sin(math.pi * t / T) ** 2,
                  harmonics=(1.0, 0.3))
    mix_into(out, under, at=0.44, gain=0.18)
    return out


def loss_solo(rng):
    env = lambda t, T: min(1.0, t / 0.06) * math.exp(-2.2 * t / T)  # noqa: E731
    return glide(note("A4"), note("D4"), 0.9, env, harmonics=(1.0, 0.18, 0.05), vibrato=0.004)


def clack_hard(rng):
    click = exp_env(Biquad("highpass", 2500.0, 0.7).run(noise(rng, 0.01)), 0.0012)
    body = partials([1850.0, 4300.0], 0.075, amps=[1.0, 0.35], taus=[0.016, 0.007],
                    phase_rng=rng)
    out = silence(0.0)
    mix_into(out, body, gain=0.6)
    mix_into(out, click, gain=1.1)
    return out


def click_clack(rng):
    out = silence(0.0)
    mix_into(out, wood_clack(rng, body=1500.0, bright=3800.0, length=0.07, hardness=0.9),
             gain=0.8)
    mix_into(out, wood_clack(rng, body=1150.0, bright=3000.0, length=0.09, hardness=0.9),
             at=0.055)
    return out


def pencil_tap(rng):
    click = exp_env(Biquad("bandpass", 4200.0, 2.0).run(noise(rng, 0.006)), 0.0009)
    body = partials([2250.0, 5100.0], 0.06, amps=[1.0, 0.3], taus=[0.011, 0.005],
                    phase_rng=rng)
    out = silence(0.0)
    mix_into(out, body, gain=0.5)
    mix_into(out, click, gain=1.0)
    return out


def undo(rng):
    # A swell that grows and sweeps down, like a sound played backwards, cut off at its peak.
    T = 0.28
    env = lambda t, T_: (t / T_) ** 2.2  # noqa: E731
    tone = glide(1100.0, 380.0, T, env, harmonics=(1.0, 0.35, 0.12))
    air = Biquad("bandpass", 1500.0, 0.9).run(noise(rng, T))
    air = Biquad("lowpass", 3000.0, 0.7).run(air)
    air = [v * env(i / RATE, T) for i, v in enumerate(air)]
    out = silence(0.0)
    mix_into(out, tone, gain=0.7)
    mix_into(out, air, gain=0.25)
    return out


def notification(rng):
    out = silence(0.0)
    mix_into(out, bell(note("A5"), 0.6, tau=0.3, brightness=0.5), gain=0.5)
    mix_into(out, bell(note("E6"), 0.75, tau=0.35, brightness=0.5), at=0.16, gain=0.5)
    return out


CLIPS = {
    "playerWin": player_win,
    "computerWin": computer_win,
    "lossSolo": loss_solo,
    "clackHard": clack_hard,
    "clickclack": click_clack,
    "pencilTap": pencil_tap,
    "playerMove": player_move,
    "playerTake": player_take,
    "playerCheck": player_check,
    "computerMove": computer_move,
    "computerTake": computer_take,
    "computerCheck": computer_check,
    "undo": undo,
    "notification": notification,
}


def trim_tail(xs, floor=10 ** (-70.0 / 20.0)):
    """Drops the inaudible end of a decay."""
    peak = max(abs(v) for v in xs) or 1.0
    end = len(xs)
    while end > 1 and abs(xs[end - 1]) < floor * peak:
        end -= 1
    return xs[:end]


def fade(xs):
    out = edge_fade(xs, FADE_IN, FADE_OUT)
    out[0] = 0.0
    out[-1] = 0.0
    return out


def loudest_window_rms(xs, window=0.05):
    n = max(1, int(window * RATE))
    if len(xs) <= n:
        return math.sqrt(sum(v * v for v in xs) / len(xs))
    acc = sum(v * v for v in xs[:n])
    best = acc
    for i in range(n, len(xs)):
        acc += xs[i] * xs[i] - xs[i - n] * xs[i - n]
        best = max(best, acc)
    return math.sqrt(max(best, 0.0) / n)


def normalise(xs, trim_db=0.0):
    gain = TARGET_RMS * 10 ** (trim_db / 20.0) / loudest_window_rms(xs)
    peak = max(abs(v) for v in xs)
    gain = min(gain, PEAK_LIMIT / peak)
    return [v * gain for v in xs]


def write_wav(path, xs):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767)))))
                      for v in xs)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for k, (name, make) in enumerate(CLIPS.items()):
        rng = random.Random(1000 + k)
        xs = make(rng)
        xs = Biquad("highpass", 30.0, 0.7).run(xs)  # no DC or rumble
        xs = fade(normalise(fade(trim_tail(xs)), TRIM_DB.get(name, 0.0)))
        path = os.path.join(OUT_DIR, name + ".wav")
        write_wav(path, xs)
        peak = max(abs(v) for v in xs)
        print("%-14s %5.3f s  peak %6.1f dBFS  loudest-50ms %6.1f dBFS" % (
            name, len(xs) / RATE, 20 * math.log10(peak),
            20 * math.log10(loudest_window_rms(xs))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
