/*
 * Lays out a label-and-value row that can grow with a multi-line signature. setSign only creates
 * the signature label and stores its text; the sizes change when setNeedsLayout runs, so that call
 * has to follow setSign.
 */
#include "contacts/ContactGroupCell.h"

#include <QLabel>

#include <cmath>

#include "ui/AttributedString.h"
#include "ui/Image.h"
#include "ui/RowParts.h"

namespace {

constexpr int kFontSize = 15;
// The signature is measured narrower than it is drawn, so its last line is never cut off.
constexpr double kMeasureWidth = 230;
constexpr int kSignatureWidth = 260;

} // namespace

ContactGroupCell::ContactGroupCell(QWidget *parent)
    : QWidget(parent)
{
    resize(320, kRowHeight);
    m_lblName = rowparts::label(
        this, QStringLiteral("_lblName"), { 15, 11, 130, 24 }, kFontSize, true, rowparts::grey(0.6196));
    m_lblName->setText(QStringLiteral("分组"));
    m_lblValue = rowparts::elidingLabel(
        this, QStringLiteral("_lblValue"), { 59, 11, 130, 24 }, kFontSize, false, Qt::black);
    m_lblValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Built in: the arrow does not change with the theme.
    m_imageIcon = rowparts::imageView(this, QStringLiteral("_imageIcon"), { 275, 15, 8, 14 },
        Image::builtinImageNamed(QStringLiteral("contact_user_arrow_icon.png")));
}

void ContactGroupCell::setSign(const QString &text)
{
    // Made on first use, so a row without a signature carries no extra label; later calls only
    // swap the text. The explicit show() is needed because a child added to an already visible
    // parent stays hidden.
    if (!m_signature) {
        m_signature = rowparts::label(
            this, QStringLiteral("_signature"), { 75, 11, kSignatureWidth, 25 }, kFontSize, false, Qt::black);
        m_signature->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_signature->setWordWrap(true);
        m_signature->show();
    }
    m_signature->setText(text);
}

double ContactGroupCell::heightForString(const QString &text, int fontSize, double width)
{
    return wrappedTextHeight(text, fontSize, width);
}

void ContactGroupCell::setNeedsLayout()
{
    if (!m_signature || m_signature->text().isEmpty())
        return;
    // A text measured at 54.2 gives ceil(59.2) = 60 for the label and 85 for the row: 11 above the
    // label and 14 below it.
    const int height = int(std::ceil(heightForString(m_signature->text(), kFontSize, kMeasureWidth) + 5));
    m_signature->setGeometry(58, 11, kSignatureWidth, height);
    setFixedHeight(height + 25);
}
