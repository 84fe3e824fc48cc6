#pragma once
#include "high/allowed.h"
#include "nowhere/thing.h"
#include "beside.h"
