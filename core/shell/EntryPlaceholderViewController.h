#pragma once

#include <memory>

#include "platform/Dispatch.h"
#include "ui/ViewController.h"

// The signed-out entry screen until the account screens replace it: with a stored account it hands over
// to the shell at once and signs in to the web API on its own queue.
class EntryPlaceholderViewController : public ViewController
{
    Q_OBJECT
public:
    EntryPlaceholderViewController();
    ~EntryPlaceholderViewController() override;

    void viewDidLoad() override;

private:
    std::unique_ptr<platform::SerialQueue> m_queue;
};
