#pragma once

#include <QString>

#include <functional>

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

    // Shows the person over host's window under `title`. A person whose record id the book holds is
    // updated; any other is added as a new person. `finished` runs once, on the GUI thread.
    virtual void present(
        QWidget *host, const QString &title, const AddressBookPerson &person, Finished finished)
        = 0;
    // Takes the screen away without saving (finished then reports -1).
    virtual void dismiss() = 0;

    static PersonEditor *instance();
    // Installs an editor for the process (tests); nullptr restores the dialog.
    static void setInstance(PersonEditor *editor);
};

} // namespace platform
