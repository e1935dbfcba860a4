// The build with fibers keeps fsync as the threaded build has it: immediate. Asyncify's own
// fsync would wait for IndexedDB by unwinding a stack that is not instrumented for it; the
// page writes its files to IndexedDB itself after each save.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS'],
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    var stream = SYSCALLS.getStreamFromFD(fd);
    if (stream.stream_ops && stream.stream_ops.fsync) return -stream.stream_ops.fsync(stream);
    return 0;
  },
});
