#pragma once

#include <QString>

class AspectImageView;

// Shows the placeholder picture at once and the picture at url once it is downloaded. A later call
// on the same view wins: a download that arrives after it is dropped.
void showGroupCallPicture(AspectImageView *view, const QString &url, const QString &placeholder);
