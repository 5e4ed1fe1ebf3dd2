#pragma once

class QListView;

// Lays a list's rows out again whenever the width it shows changes (a scroll bar in it or beside it comes
// or goes as rows arrive and leave). Rows laid out once at one uniform size keep their old width
// otherwise, and what stands at their right end lies under the bar or short of the list's edge.
void keepRowsAtListWidth(QListView *list);
