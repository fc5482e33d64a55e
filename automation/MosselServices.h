// The factory makers of the service classes written in files of their own, for the object map
// (MosselClasses.cpp): each gives a new singleton class factory of its class.
#pragma once

struct IClassFactory;

namespace mossel {

IClassFactory* MakeXMessageFactory(); // XMessage.cpp
IClassFactory* MakeXContactFactory(); // XContact.cpp

} // namespace mossel
