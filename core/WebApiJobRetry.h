#pragma once

#include <memory>

#include "core/WebApiJob.h"

// The job list's record of one upload: the job and how many times it has been sent (1 when queued).
struct WebApiJobRetry
{
    std::shared_ptr<WebApiJob> webApiJob;
    int retryCount = 1;
};
