/*
 * Answers every version query with null and never fills the block Release frees.
 */
#include "AppVersion.h"

CAppVersion::CAppVersion(const char16_t*) {}

CAppVersion::~CAppVersion()
{
    Release();
}

void CAppVersion::Release()
{
    delete[] m_block;
    m_block = nullptr;
}

const char16_t* CAppVersion::GetVerInfo(int) const
{
    return nullptr;
}
