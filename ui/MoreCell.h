#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/Hooks.h"
#include "ui/ElidingLabel.h"

class QLabel;
class QTextEdit;

// The generic row of settings-style lists: icon, texts, account line, an avatar fetched in the
// background, a signature that sets the row's height and a birthday icon. Screens fill the parts they
// use; the row owns them.
class MoreCell : public QWidget
{
    Q_OBJECT
public:
    // Where avatars come from: a local thumbnail cache, a fetch, and a store into the cache, filled by
    // app/; with none, rows keep the placeholder avatar. cachedImage is called on the GUI thread,
    // download and store on a worker of the shared pool.
    struct AvatarSource : HookTable<AvatarSource>
    {
        // The picture already kept for the address; null when there is none.
        Hook<QPixmap(const QString &url)> cachedImage { this, "cachedImage" };
        // The picture's bytes, fetched while the worker waits; empty when it could not be had.
        Hook<QByteArray(const QString &url)> download { this, "download" };
        Hook<void(const QString &url, const QByteArray &bytes)> store { this, "store" };
    };

    explicit MoreCell(QWidget *parent = nullptr);

    // The row's texts: its title, its value and the account line, which show names and numbers users
    // typed (a nickname, a home), shortened with "…" where they do not fit.
    ElidingLabel *labelText() const { return m_labelText; }
    ElidingLabel *labelAdded() const { return m_labelAdded; }
    ElidingLabel *labelAccount() const { return m_labelAccount; }
    QLabel *imageIcon() const { return m_imageIcon; }
    QLabel *headImage() const { return m_headImage; }
    QLabel *logoImage() const { return m_logoImage; }
    QLabel *birthdayCakeImageView() const { return m_birthdayCake; }
    QTextEdit *signature() const { return m_signature; }

    void downLoadHeadImage(const QString &url);
    void setSign(const QString &text);
    static double heightForString(const QString &text, int fontSize, double width);
    // The signature's lines wrap at this width: they end 8 points short of the row's arrow (at x 297).
    static constexpr int kSignatureLeft = 71;
    static constexpr int kSignatureWidth = 297 - 8 - kSignatureLeft;
    // Sizes the signature to its text and the row to the signature (+25).
    void setNeedsLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void downLoadImageFinish(const QPixmap &image);
    void centreTaggedChild();

    ElidingLabel *m_labelText = nullptr;
    ElidingLabel *m_labelAdded = nullptr;
    ElidingLabel *m_labelAccount = nullptr;
    QLabel *m_imageIcon = nullptr;
    QLabel *m_headImage = nullptr;
    QLabel *m_logoImage = nullptr;
    QLabel *m_birthdayCake = nullptr;
    QPointer<QTextEdit> m_signature;
};
