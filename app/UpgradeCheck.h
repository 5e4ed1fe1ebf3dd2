#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "platform/Dispatch.h"
#include "ui/AlertView.h"

// The server-configuration and upgrade check: fetches the configuration (the configuration host, then
// the fallback host) on a queue of its own, lets the parser store its values and new marks, and offers
// the upgrade the server announces. It stands in for the call-event hub's check until that hub lands.
class UpgradeCheck : public AlertViewDelegate
{
public:
    static UpgradeCheck *sharedInstance();
    static void resetForTesting();
    ~UpgradeCheck() override;

    void upgrade();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

private:
    UpgradeCheck();
    void offer(int upgradeFlag, const QString &downloadUrl, const QString &content);

    std::unique_ptr<platform::SerialQueue> m_queue;
    QPointer<AlertView> m_offer;
};
