#include "views/session_query.h"

#include <gtest/gtest.h>
