#include "core/ConnectionProfile.h"
