#pragma once
#include "high/allowed.h"
