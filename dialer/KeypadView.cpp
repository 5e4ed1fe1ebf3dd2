#include "dialer/KeypadView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui/Image.h"
#include "ui/TapButton.h"

#include <algorithm>
#include <cmath>

namespace {

const char *const kKeyCharacters[KeypadView::kKeyCount]
    = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#" };
const char *const kKeyLetters[KeypadView::kKeyCount]
    = { "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "", "+", "" };

// Like the key pictures, a plain key lets the keypad background show through its face.
QString keyStyle()
{
    return QStringLiteral("QPushButton { background: rgba(255, 255, 255, 128); color: #222; "
                          "border: 1px solid rgba(0, 0, 0, 30); font-size: 22px; } "
                          "QPushButton:pressed { background: rgba(216, 236, 216, 217); }");
}

} // namespace

KeypadView::KeypadView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keypadView"));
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

namespace {

QString keyImageName(int tag, bool highlighted)
{
    return QStringLiteral("dial_number_%1_%2.png")
        .arg(tag + 1)
        .arg(highlighted ? QStringLiteral("h") : QStringLiteral("n"));
}

QPixmap keyImage(int tag, bool highlighted)
{
    return Image::imageNamed(keyImageName(tag, highlighted));
}

const QString kBackgroundName = QStringLiteral("dial_number_big_bg.png");
const QString kHideBarName = QStringLiteral("public_tabbar_icon_down_1_h.png");
const QString kDialBarName = QStringLiteral("dial_call_go.png");
const QString kDeleteBarName = QStringLiteral("dial_call_num_del_n.png");

// Key sizes read from the pictures; a theme without key pictures gets the plain pad's sizes.
struct KeyMetrics
{
    int a, b, c, d;
};

KeyMetrics keyMetrics()
{
    auto size = [](int tag) { return keyImage(tag, false).deviceIndependentSize().toSize(); };
    KeyMetrics m { size(9).height(), size(1).width(), size(9).width(), 0 };
    for (int tag = 0; tag < 3; ++tag)
        m.d = std::max(m.d, size(tag).height());
    if (m.a <= 0)
        m.a = 52;
    if (m.b <= 0)
        m.b = 107;
    if (m.c <= 0)
        m.c = KeypadView::kWidth - 2 * m.b;
    if (m.d <= 0)
        m.d = m.a;
    return m;
}

} // namespace

QStringList KeypadView::pictureNames()
{
    QStringList names { kBackgroundName };
    for (int tag = 0; tag < kKeyCount; ++tag)
        names << keyImageName(tag, false);
    return names << kHideBarName << kDialBarName << kDeleteBarName;
}

void KeypadView::prefetchPressedPictures()
{
    QStringList names;
    for (int tag = 0; tag < kKeyCount; ++tag)
        names << keyImageName(tag, true);
    Image::prefetchBuiltinImages(names);
}

int KeypadView::naturalHeight() const
{
    const KeyMetrics m = keyMetrics();
    return m.d + 3 * m.a;
}

void KeypadView::onThemePackChange()
{
    // Re-skin starts from nothing, so a new theme's key sizes give the pad its new frame.
    m_longPress.cancel();
    m_longPressedTag = -1;
    qDeleteAll(m_keys);
    m_keys.clear();
    delete m_background;
    m_background = nullptr;
    buildKeys();
    setFixedSize(kWidth, int(std::lround(naturalHeight() * kTallScreenStretch)));
    layoutKeys();
}

void KeypadView::buildKeys()
{
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("bgImgView"));
    m_background->setProperty("tag", 998);
    m_background->setScaledContents(true);
    reloadBackground();
    m_background->lower();
    // A rebuild under a pad on screen (a sign-in's theme notice, a theme applied from another tab) makes
    // the label under a visible parent, where a new child stays hidden until shown.
    m_background->show();
    for (int tag = 0; tag < kKeyCount; ++tag) {
        QPushButton *key = new TapButton(this);
        key->setObjectName(QStringLiteral("key_%1").arg(tag));
        key->setProperty("tag", tag);
        key->setFocusPolicy(Qt::NoFocus);
        const QPixmap normal = keyImage(tag, false);
        if (!normal.isNull()) {
            // The theme's key picture, swapped for its highlighted one while pressed. That one is drawn
            // ahead after the window's first paint (prefetchPressedPictures), else read at the first
            // press: twelve more pictures decoded while the pad is built would hold up that paint.
            key->setIcon(QIcon(normal));
            key->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            connect(key, &QPushButton::pressed, key, [key, tag] {
                const QPixmap pressed = keyImage(tag, true);
                if (!pressed.isNull())
                    key->setIcon(QIcon(pressed));
            });
            connect(key, &QPushButton::released, key, [key, normal] { key->setIcon(QIcon(normal)); });
        } else {
            const QString letters = QString::fromLatin1(kKeyLetters[tag]);
            key->setText(letters.isEmpty() ? characterForTag(tag)
                                           : QStringLiteral("%1 %2").arg(characterForTag(tag), letters));
            key->setStyleSheet(keyStyle());
        }
        key->installEventFilter(this);
        connect(key, &QPushButton::clicked, this, [this, tag] {
            // The release that ends a long press is not a tap.
            if (m_longPressedTag == tag) {
                m_longPressedTag = -1;
                return;
            }
            emit keyTapped(tag);
        });
        key->show();
        m_keys.append(key);
    }
}

void KeypadView::reloadBackground()
{
    if (m_background)
        m_background->setPixmap(Image::kpdBgImageNamed(kBackgroundName));
}

void KeypadView::layoutKeys()
{
    const KeyMetrics m = keyMetrics();
    const int height = m.d + 3 * m.a;
    const int columnX[3] = { 0, m.c, m.b + m.c };
    const int columnW[3] = { m.c, m.b, m.b };
    // Rows from the bottom: "*0#", "789", "456"; "123" stand on "456" at their own picture size.
    auto place = [&](int tag, double y, double h) {
        const int col = tag % 3;
        QSize own = keyImage(tag, false).deviceIndependentSize().toSize();
        const double width = tag < 3 && !own.isEmpty() ? own.width() : columnW[col];
        // Stretched from the top of the pad, whose own height grows by the same factor.
        const int sy = int(std::lround(y * kTallScreenStretch));
        const int sh = int(std::lround((y + h) * kTallScreenStretch)) - sy;
        QPushButton *key = m_keys[tag];
        key->setGeometry(columnX[col], sy, int(width), sh);
        if (!key->icon().isNull())
            key->setIconSize(key->size());
    };
    for (int tag = 0; tag < kKeyCount; ++tag) {
        const int row = tag / 3;
        if (row == 0) {
            const QSize own = keyImage(tag, false).deviceIndependentSize().toSize();
            const int h = own.isEmpty() ? m.a : own.height();
            place(tag, height - 3 * m.a - h, h);
        } else {
            place(tag, height - (4 - row) * m.a, m.a);
        }
    }
    if (m_background)
        m_background->setGeometry(rect());
}

void KeypadView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_background)
        m_background->setGeometry(rect());
}

bool KeypadView::eventFilter(QObject *watched, QEvent *event)
{
    auto *key = qobject_cast<QPushButton *>(watched);
    if (!key || !m_keys.contains(key))
        return QWidget::eventFilter(watched, event);
    const int tag = key->property("tag").toInt();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_longPressedTag = -1;
        m_longPress.start(kLongPressMs, [this, tag] {
            m_longPressedTag = tag;
            emit keyLongPressed(tag);
        });
        break;
    case QEvent::MouseMove:
        // A press that moves is no long press.
        m_longPress.cancel();
        break;
    case QEvent::MouseButtonRelease:
        m_longPress.cancel();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

TelephoneNumberAttributionView::TelephoneNumberAttributionView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("numberAttributionBar"));
    // Opaque, its background painted by itself: every key changes the dial button's title, and while Qt
    // took the bar for see-through each change repainted the tab strip it lies over as well (the strip's
    // pictures scaled again). Qt paints no styled background for an opaque widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 15px; padding: 10px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_hide = new QPushButton(QStringLiteral("▼"), this);
    m_hide->setObjectName(QStringLiteral("hideKeypad"));
    m_dial = new QPushButton(this);
    m_dial->setObjectName(QStringLiteral("dialButton"));
    m_dial->setStyleSheet(QStringLiteral("background: #2bb24c;"));
    // Its width is its share of the bar whatever the title: the title is fitted to the width, never the
    // width to the title.
    m_dial->setSizePolicy(QSizePolicy::Ignored, m_dial->sizePolicy().verticalPolicy());
    m_delete = new TapButton(QStringLiteral("⌫"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    for (QPushButton *b : { m_hide, m_dial, m_delete })
        b->setFocusPolicy(Qt::NoFocus);
    // The bar's pictures where the theme or the built-in set has them; the plain marks otherwise.
    auto picture = [](QPushButton *button, const QString &name) {
        const QPixmap image = Image::imageNamed(name);
        if (image.isNull())
            return;
        button->setIcon(QIcon(image));
        button->setIconSize(image.deviceIndependentSize().toSize().boundedTo(QSize(44, 40)));
        if (!button->text().isEmpty() && button->text().size() == 1)
            button->setText(QString());
    };
    picture(m_hide, kHideBarName);
    picture(m_dial, kDialBarName);
    picture(m_delete, kDeleteBarName);
    row->addWidget(m_hide, 1);
    row->addWidget(m_dial, 2);
    row->addWidget(m_delete, 1);
    connect(m_hide, &QPushButton::clicked, this, &TelephoneNumberAttributionView::hideClicked);
    connect(m_dial, &QPushButton::clicked, this, &TelephoneNumberAttributionView::dialClicked);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // The release that ends a long press clears, it does not delete once more.
        if (m_deleteHeld) {
            m_deleteHeld = false;
            return;
        }
        emit deleteClicked();
    });
    m_delete->installEventFilter(this);
    m_dial->installEventFilter(this);
}

void TelephoneNumberAttributionView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), QColor(0x3a, 0x3f, 0x44));
}

void TelephoneNumberAttributionView::setDailbuttonTitle(const QString &title)
{
    m_title = title;
    fitDialTitle();
}

QString TelephoneNumberAttributionView::dailButtonTitle() const
{
    return m_title;
}

void TelephoneNumberAttributionView::fitDialTitle()
{
    m_dial->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(m_dial);
    option.icon = m_dial->icon();
    option.iconSize = m_dial->iconSize();
    // Inside the button's padding, less the icon and the gap the style leaves after it.
    int room = m_dial->style()->subElementRect(QStyle::SE_PushButtonContents, &option, m_dial).width();
    if (!option.icon.isNull())
        room -= option.iconSize.width() + 4;
    const QString shown = m_dial->fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(room, 0));
    if (m_dial->text() != shown)
        m_dial->setText(shown);
    m_dial->setToolTip(shown == m_title ? QString() : m_title);
}

bool TelephoneNumberAttributionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dial
        && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange))
        fitDialTitle();
    if (watched == m_delete) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_deleteHeld = false;
            m_deleteHold.start(kDeleteLongPressMs, [this] {
                m_deleteHeld = true;
                emit deleteLongPressed();
            });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_deleteHold.cancel();
        }
    }
    return QWidget::eventFilter(watched, event);
}

TopUIView::TopUIView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("_topView"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("copyPasteMenu"));
    m_menu->addAction(QStringLiteral("拷贝"), this, [this] {
        if (m_delegate)
            m_delegate->myCopy();
    });
    m_menu->addAction(QStringLiteral("粘贴"), this, [this] {
        if (m_delegate)
            m_delegate->myPaste();
    });
}

void TopUIView::showCopyPasteMenu(const QRect &target)
{
    setFocus(Qt::OtherFocusReason);
    m_menu->popup(mapToGlobal(QPoint(target.center().x(), target.bottom())));
}
