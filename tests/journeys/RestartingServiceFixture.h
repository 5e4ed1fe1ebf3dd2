#pragma once

// A journey whose service is restarted under its apps: the service keeps its state in a folder of its
// own (see ServiceRestart.h), which goes at the end of the test.
#include "AppFixture.h"
#include "ServiceRestart.h"

class RestartingServiceFixture : public AppFixture
{
protected:
    RestartingServiceFixture()
        : AppFixture(serviceRestart::arguments())
    {
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        service.stop();
        serviceRestart::removeState();
    }
};
