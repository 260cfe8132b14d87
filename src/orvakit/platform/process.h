#pragma once
// Process identity, for telling our own leftovers from those of a running instance.

namespace orvakit::platform {

long currentProcessId();
// Whether a process with this id runs now (for folders named after their owner's id).
bool processAlive(long processId);

}  // namespace orvakit::platform
