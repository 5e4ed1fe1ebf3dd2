#pragma once

#include <functional>

#include "core/BaseDB.h"

class Database;

// The work of one write of the group tables. The body runs its statements in one transaction and
// answers whether every statement went through; when one failed, the whole unit is rolled back and a
// line is logged, so no half-written group is left behind. Callers are not told.
void run_group_unit(const BaseDB &db, const char *what, const std::function<bool(Database &)> &body);
