/*
 * Chooses an action from the disk kind and one flag, which planRan() sets after a completed
 * non-master plan, so it must run before the next decide().
 */
#include "kestrel/run_rules.h"

ImageAction RunRules::decide(DiskKind kind) const
{
    if (kind == DiskKind::none) {
        return ImageAction::passOver;
    }
    if (kind != DiskKind::master && dataDiskDone_) {
        return ImageAction::announceOnly;
    }
    return ImageAction::extract;
}

ImageAction RunRules::planRan(DiskKind kind, bool completed)
{
    if (!completed) {
        return ImageAction::stopRun;
    }
    dataDiskDone_ = dataDiskDone_ || kind != DiskKind::master;
    return ImageAction::extract;
}
