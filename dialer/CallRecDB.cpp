#include "dialer/CallRecDB.h"

CallRecDB::CallRecDB() = default;
