#include "service/git.h"
