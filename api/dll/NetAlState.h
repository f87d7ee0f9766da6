#pragma once
// The board manager reads a network's AL state through the network family;
// the routines live with the network-state code.
#include "network/NetAlState.h"
