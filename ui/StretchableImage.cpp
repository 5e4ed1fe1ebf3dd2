/*
 * Cuts the picture and the target into a matching grid of three by three and paints each piece
 * into its counterpart. Sizes are worked out in points for the target and converted to device
 * pixels for the source.
 */
#include "ui/StretchableImage.h"

#include <QPainter>

void StretchableImage::draw(QPainter &painter, const QRect &target, const QPixmap &pixmap)
{
    if (pixmap.isNull() || target.isEmpty())
        return;
    const qreal dpr = pixmap.devicePixelRatio();
    // Corners in points: just under half the picture, so a middle strip is left to stretch, and at
    // most half the target.
    const int cw = std::max(0, std::min((int(pixmap.width() / dpr) - 1) / 2, target.width() / 2));
    // An 80-pixel side at ratio 2 is 40 points, so the corner is 19. On a target 30 points high it
    // drops to 15, so opposite corners never overlap.
    const int ch = std::max(0, std::min((int(pixmap.height() / dpr) - 1) / 2, target.height() / 2));
    const int sw = pixmap.width(), sh = pixmap.height();
    const int scw = int(cw * dpr), sch = int(ch * dpr);
    const int xs[] = { 0, scw, sw - scw, sw };
    const int ys[] = { 0, sch, sh - sch, sh };
    // Left plus width, because QRect::right() lies one short of the true edge.
    const int xt[] = { target.left(), target.left() + cw, target.left() + target.width() - cw,
        target.left() + target.width() };
    const int yt[] = { target.top(), target.top() + ch, target.top() + target.height() - ch,
        target.top() + target.height() };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QRect src(xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]);
            const QRect dst(xt[c], yt[r], xt[c + 1] - xt[c], yt[r + 1] - yt[r]);
            // A target no larger than its two corners has an empty middle band, which is skipped.
            if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
                painter.drawPixmap(dst, pixmap, src);
        }
    }
}
