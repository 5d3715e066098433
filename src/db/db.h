// Everything of the game database in one include.
#pragma once

#include "db/codec.h"
#include "db/config.h"
#include "db/context.h"
#include "db/files.h"
#include "db/player.h"
#include "db/recordfile.h"
#include "db/table.h"
#include "db/upkeep.h"
