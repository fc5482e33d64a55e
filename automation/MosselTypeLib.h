// The type library mosselLib: its 29 dispatch interfaces and 29 classes, built from the class table
// on first use and embedded in the module, so that LoadRegTypeLib finds it once it is registered.
#pragma once

class CTypeLib;

CTypeLib& MosselTypeLib();
