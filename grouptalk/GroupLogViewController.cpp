/*
 * Keeps one instance registered in a process-wide slot and forwards log text to the group call
 * that is up. Lookup and creation run synchronously on the main thread, while text is posted to it
 * without waiting.
 */
#include "grouptalk/GroupLogViewController.h"

#include "core/CurrentInstanceSlots.h"
#include "grouptalk/GroupCallViewController.h"
#include "platform/Dispatch.h"
#include "ui/ParentFrame.h"

using CurrentInstanceSlots::Slot;

GroupLogViewController::GroupLogViewController()
    : ViewController(QStringLiteral("GroupLogViewController"))
{
    CurrentInstanceSlots::set(Slot::GroupLogViewController, this);
}

// Always made on the main thread, which also serialises the first uses from several threads.
GroupLogViewController *GroupLogViewController::sharedInstance()
{
    GroupLogViewController *live = nullptr;
    // The call waits for the block, so capturing the local by reference holds; the constructor
    // fills the slot, where the next lookup finds the instance.
    platform::dispatch_main_sync([&live] {
        live = CurrentInstanceSlots::current<GroupLogViewController>(Slot::GroupLogViewController);
        if (!live)
            live = new GroupLogViewController;
    });
    return live;
}

void GroupLogViewController::setLogText(const QString &text)
{
    // The text is captured by value because the block may run after this method has returned.
    platform::dispatch_main_async([text] {
        if (GroupCallViewController *call = GroupCallViewController::sharedInstance())
            call->setLogText(text);
    });
}

void GroupLogViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("background: white;"));
    m_textField = new QPlainTextEdit(this);
    m_textField->setReadOnly(true);
    m_textField->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ff8c00; }"));
    keepFillingParent(m_textField);
    CurrentInstanceSlots::set(Slot::GroupLogViewController, this);
}
