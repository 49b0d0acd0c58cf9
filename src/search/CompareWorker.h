#pragma once
// The compare worker: the body of a "worker_comparefile_thread" task, one per extension.
// (Implemented in CompareWorker.cpp.)

#include "common/Task.h"

namespace brindle {

// Task body. Reads the parameter "parame_comparefileparameters"
// (std::shared_ptr<TCompareThreadParameter>); without it the worker ends at once.
void CompareWorkerBody(TTask& task);

}  // namespace brindle
