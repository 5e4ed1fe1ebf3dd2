/*
 * Lays a PersonEditorDialog over the host's window and passes its answer to the caller, or answers
 * -1 at once when there is no host. A dialog open from an earlier call is cancelled first.
 */
#include "platform/gui/PersonEditor.h"

#include <QPointer>
#include <QWidget>

#include "platform/gui/PersonEditorDialog.h"

namespace platform {

namespace {

// The screen laid over the host's window, one at a time, writing into the book of the process.
class DialogPersonEditor : public PersonEditor
{
public:
    ~DialogPersonEditor() override { delete m_dialog.data(); }

    void present(QWidget *host, const QString &title, const std::optional<AddressBookPerson> &stored,
        const AddressBookPerson &shown, Finished finished) override
    {
        if (!host) {
            if (finished)
                finished(-1);
            return;
        }
        dismiss();
        m_dialog = new PersonEditorDialog(AddressBookStore::instance(), stored, shown, title, host->window());
        PersonEditorDialog *dialog = m_dialog;
        QObject::connect(dialog, &PersonEditorDialog::finished, dialog,
            [dialog, finished = std::move(finished)](int recordId) {
                dialog->hide();
                // The signal comes from the dialog's own answer(), so a direct delete here would
                // destroy the object while its method is still running.
                dialog->deleteLater();
                if (finished)
                    finished(recordId);
            });
        dialog->show();
        dialog->raise();
    }

    void dismiss() override
    {
        // cancel() does nothing during a save: that dialog stays up and closes through its own
        // finished connection once the book has taken the person.
        if (m_dialog)
            m_dialog->cancel();
        m_dialog = nullptr;
    }

private:
    QPointer<PersonEditorDialog> m_dialog;
};

PersonEditor *g_personEditorOverride = nullptr;

} // namespace

PersonEditor *PersonEditor::instance()
{
    static DialogPersonEditor dialog;
    return g_personEditorOverride ? g_personEditorOverride : &dialog;
}

void PersonEditor::setInstance(PersonEditor *editor)
{
    g_personEditorOverride = editor;
}

} // namespace platform
