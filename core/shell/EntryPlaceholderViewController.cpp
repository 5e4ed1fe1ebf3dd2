/*
 * Shows a plain title screen and, when a login is already stored, moves on without the user.
 * Loading the view starts two independent jobs: the hand-over to the shell on the main queue and
 * the web login on the screen's own queue. They need no order between them, because loginSuccessed
 * waits for the background data.
 */
#include "core/shell/EntryPlaceholderViewController.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/shell/VoxlAppDelegate.h"

using CurrentInstanceSlots::Slot;

EntryPlaceholderViewController::EntryPlaceholderViewController()
    : ViewController(QStringLiteral("LoginEntryViewController"))
    , m_queue(std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.login")))
{
    CurrentInstanceSlots::set(Slot::LoginEntryViewController, this);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Voxlin"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

EntryPlaceholderViewController::~EntryPlaceholderViewController()
{
    CurrentInstanceSlots::clear(Slot::LoginEntryViewController, this);
}

void EntryPlaceholderViewController::viewDidLoad()
{
    if (!UserInfoManager::sharedInstance()->getLoginStatus())
        return;
    // Posted, not called directly, so viewDidLoad returns before the shell takes over.
    platform::dispatch_main_async([] { VoxlAppDelegate::sharedInstance()->registerSuccessed(); });
    // The request blocks its thread, so it stays off the GUI thread.
    m_queue->async([] {
        if (webLogin())
            VoxlAppDelegate::sharedInstance()->loginSuccessed();
    });
}
