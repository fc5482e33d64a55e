// The engine's process-wide database objects.
#include "engine/EngineDatabases.h"

tagEngineDatabases& EngineDatabases()
{
    static tagEngineDatabases databases;
    return databases;
}
