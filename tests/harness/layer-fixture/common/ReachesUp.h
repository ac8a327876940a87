#pragma once
// A lower layer reaching up: what the layer check must refuse.
#include "app/MainFormUnit.h"
