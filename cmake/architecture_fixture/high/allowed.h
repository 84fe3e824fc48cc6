#pragma once
#include "low/allowed.h"
