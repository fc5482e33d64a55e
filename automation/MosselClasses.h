// Mossel's object map: its 29 classes in map order, each with its class object (a singleton factory
// for a service, a plain factory for a value object), made on first request and kept until the module
// ends.
#pragma once

#include "platform/com/AutoObject.h"

#include <span>

std::span<const plat::CCachedObjectEntry> MosselObjectMap();

// The class objects the module has handed out (DllGetClassObject answers from it).
plat::CClassObjectCache& MosselClassObjects();
