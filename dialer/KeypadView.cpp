#include "dialer/KeypadView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/Image.h"

namespace {

const char *const kKeyCharacters[KeypadView::kKeyCount]
    = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#" };
const char *const kKeyLetters[KeypadView::kKeyCount]
    = { "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "", "+", "" };

QString keyStyle()
{
    return QStringLiteral(
        "QPushButton { background: #fbfbfb; color: #222; border: 1px solid #ddd; font-size: "
        "22px; } QPushButton:pressed { background: #d8ecd8; }");
}

} // namespace

KeypadView::KeypadView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keypadView"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int tag = 0; tag < kKeyCount; ++tag) {
        auto *key = new QPushButton(this);
        key->setObjectName(QStringLiteral("key_%1").arg(tag));
        key->setProperty("tag", tag);
        key->setFixedHeight(52);
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        key->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(key, tag / 3, tag % 3);
        m_keys.append(key);
        connect(key, &QPushButton::clicked, this, [this, tag] { emit keyTapped(tag); });
    }
    m_hiddenNumber = new QLabel(this);
    m_hiddenNumber->setObjectName(QStringLiteral("typedNumber"));
    m_hiddenNumber->setGeometry(0, 0, 0, 0);
    m_hiddenNumber->hide();
    onThemePackChange();
}

QString KeypadView::characterForTag(int tag)
{
    return tag >= 0 && tag < kKeyCount ? QString::fromLatin1(kKeyCharacters[tag]) : QString();
}

QString KeypadView::phoneNumber() const
{
    return m_hiddenNumber->text();
}

void KeypadView::setPhoneNumber(const QString &number)
{
    m_hiddenNumber->setText(number);
}

void KeypadView::onThemePackChange()
{
    for (int tag = 0; tag < kKeyCount; ++tag) {
        QPushButton *key = m_keys[tag];
        // The theme's key picture when it has one; the digit and its letters otherwise.
        const QPixmap normal = Image::imageNamed(QStringLiteral("dial_number_%1_n.png").arg(tag + 1));
        if (!normal.isNull()) {
            key->setText(QString());
            key->setIcon(QIcon(normal));
            key->setIconSize(normal.size().scaled(QSize(320 / 3, 52), Qt::KeepAspectRatio));
            key->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        } else {
            const QString letters = QString::fromLatin1(kKeyLetters[tag]);
            key->setIcon(QIcon());
            key->setText(letters.isEmpty() ? characterForTag(tag)
                                           : QStringLiteral("%1 %2").arg(characterForTag(tag), letters));
            key->setStyleSheet(keyStyle());
        }
    }
}

TelephoneNumberAttributionView::TelephoneNumberAttributionView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("numberAttributionBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#numberAttributionBar { background: #3a3f44; } QPushButton { color: white; "
                                 "border: none; font-size: 15px; padding: 10px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_hide = new QPushButton(QStringLiteral("▼"), this);
    m_hide->setObjectName(QStringLiteral("hideKeypad"));
    m_dial = new QPushButton(this);
    m_dial->setObjectName(QStringLiteral("dialButton"));
    m_dial->setStyleSheet(QStringLiteral("background: #2bb24c;"));
    m_delete = new QPushButton(QStringLiteral("⌫"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    for (QPushButton *b : { m_hide, m_dial, m_delete })
        b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_hide, 1);
    row->addWidget(m_dial, 2);
    row->addWidget(m_delete, 1);
    connect(m_hide, &QPushButton::clicked, this, &TelephoneNumberAttributionView::hideClicked);
    connect(m_dial, &QPushButton::clicked, this, &TelephoneNumberAttributionView::dialClicked);
    connect(m_delete, &QPushButton::clicked, this, &TelephoneNumberAttributionView::deleteClicked);
}

void TelephoneNumberAttributionView::setDailbuttonTitle(const QString &title)
{
    m_dial->setText(title);
}

QString TelephoneNumberAttributionView::dailButtonTitle() const
{
    return m_dial->text();
}
