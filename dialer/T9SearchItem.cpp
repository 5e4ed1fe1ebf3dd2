#include "dialer/T9SearchItem.h"
