#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "platform/gui/AddressBookStore.h"

class QWidget;

namespace platform {

// The address book's person screen: the app hands it a person to create or edit, the user saves or
// cancels, and the outcome comes back once. Saving writes the person (and the groups chosen for it) into
// the book of the process, as the phone's own person screen does.
class PersonEditor
{
public:
    // The record id of the saved person, or -1 when the user cancelled.
    using Finished = std::function<void(int recordId)>;

    virtual ~PersonEditor() = default;

    // Shows `shown` over host's window under `title`. `stored` is the card as the book held it when
    // the screen was asked for (none for a new person); `shown` is that card with what the way in brings
    // (a number to add, a name typed in a search). A save applies what the user's fields differ from
    // `stored` to the card as it is then, so that what the way in brought counts as the user's change and
    // what another program wrote meanwhile stays; a person the book no longer holds, or a new one, is
    // added. `finished` runs once, on the GUI thread.
    virtual void present(QWidget *host, const QString &title, const std::optional<AddressBookPerson> &stored,
        const AddressBookPerson &shown, Finished finished)
        = 0;
    // Takes the screen away without saving (finished then reports -1).
    virtual void dismiss() = 0;

    static PersonEditor *instance();
    // Installs an editor for the process (tests); nullptr restores the dialog.
    static void setInstance(PersonEditor *editor);
};

} // namespace platform
