// CServerOperation: the opening of a server class's request operation (see ServerOperation.h).
#include "inc/server/src/ServerOperation.h"

#include <cstring>

namespace {

// The file's name without its folders, as the trace of a function names its source.
const char* FileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

CServerOperation::CServerOperation(const char* function, const tagServerBlock& stored, const char* root,
                                   const char* file, int line)
    : m_trace(function, FileName(file), line, true), function(function), session(CServerBlock::Load(stored))
{
    if (root)
        xml.AddElem(root);
}

CServerOperation::~CServerOperation() = default;

bool CServerOperation::CheckInit(const char* text) const
{
    return CServerRequest::CheckInit(session, function, text);
}
