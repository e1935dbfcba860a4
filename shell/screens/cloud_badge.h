#pragma once
// The cloud badge in the top right corner of the window: a dark pill with a turning mark
// and the operation's name, shown while the save's cloud copy is busy.

#include "persistence/kettle_cloud.h"
#include "shell/screens/builder.h"
#include "ui/kettle_cloud_status_display.h"

namespace askew {

KettleCloudStatusDisplay& buildCloudBadge(SceneBuilder& b, GameObject& game, KettleCloud& cloud);

}  // namespace askew
