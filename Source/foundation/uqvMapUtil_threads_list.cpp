/*
 * Wraps one TStringList, owned by the wrapper, behind the mutex FLock so several threads can share
 * it. Each forwarding method takes FLock only for the one inner call and releases it on return. A
 * caller that needs several steps to see one unchanged list, such as reading Count and then
 * indexing, must bracket them with LockList and UnlockList and work on the returned pointer in
 * between.
 */
#include "uqvMapUtil_threads.h"

TThreadStringList::TThreadStringList()
    : FStringList(std::make_unique<TStringList>())
{
    // Unsorted; the setting only matters once a user sorts the list.
    FStringList->setDuplicates(dupIgnore);
}

TThreadStringList::~TThreadStringList()
{
    // Taking the lock first makes a thread still inside a forward finish before the inner list is
    // freed; after reset the pointer is null.
    std::scoped_lock guard(FLock);
    FStringList.reset();
}

TStringList* TThreadStringList::LockList()
{
    // The lock stays held after return, so every forward from other threads waits until the
    // matching UnlockList.
    FLock.lock();
    return FStringList.get();
}

// Must follow a LockList on the same thread; an unmatched LockList leaves every other caller
// blocked.
void TThreadStringList::UnlockList() { FLock.unlock(); }

// Each forward holds the lock for the whole call of the inner list.
#define QV_LOCKED(expr)                                                                                                \
    std::scoped_lock guard(FLock);                                                                                     \
    return expr

int32_t TThreadStringList::Add(const QString& s) { QV_LOCKED(FStringList->Add(s)); }
int32_t TThreadStringList::AddObject(const QString& s, TObject* obj) { QV_LOCKED(FStringList->AddObject(s, obj)); }
void TThreadStringList::AddStrings(const TStringList& strings) { QV_LOCKED(FStringList->AddStrings(strings)); }
void TThreadStringList::Delete(int32_t index) { QV_LOCKED(FStringList->Delete(index)); }
void TThreadStringList::Clear() { QV_LOCKED(FStringList->Clear()); }

// Out-of-range indices are dropped here instead of reaching the inner list.
void TThreadStringList::Exchange(int32_t index1, int32_t index2)
{
    std::scoped_lock guard(FLock);
    const int32_t count = FStringList->Count();
    // Count is read under the same lock as the swap, so it cannot change between check and swap;
    // with 3 strings, Exchange(1, 3) does nothing.
    if (index1 >= 0 && index2 >= 0 && index1 < count && index2 < count)
        FStringList->Exchange(index1, index2);
}

// The index written here, like the one Add returns, can be out of date as soon as the lock is
// released on return.
bool TThreadStringList::Find(const QString& s, int32_t& index) { QV_LOCKED(FStringList->Find(s, index)); }
void TThreadStringList::Insert(int32_t index, const QString& s) { QV_LOCKED(FStringList->Insert(index, s)); }
void TThreadStringList::InsertObject(int32_t index, const QString& s, TObject* obj)
{
    QV_LOCKED(FStringList->InsertObject(index, s, obj));
}
int32_t TThreadStringList::IndexOf(const QString& s) { QV_LOCKED(FStringList->IndexOf(s)); }
int32_t TThreadStringList::IndexOfName(const QString& name) { QV_LOCKED(FStringList->IndexOfName(name)); }
int32_t TThreadStringList::IndexOfObject(const TObject* obj) { QV_LOCKED(FStringList->IndexOfObject(obj)); }
void TThreadStringList::Sort() { QV_LOCKED(FStringList->Sort()); }
// Returns the same value as Text below.
QString TThreadStringList::GetText() { QV_LOCKED(FStringList->Text()); }
bool TThreadStringList::LoadFromFile(const QString& fileName) { QV_LOCKED(FStringList->LoadFromFile(fileName)); }
void TThreadStringList::LoadFromStream(const QByteArray& data) { QV_LOCKED(FStringList->LoadFromStream(data)); }
bool TThreadStringList::SaveToFile(const QString& fileName) { QV_LOCKED(FStringList->SaveToFile(fileName)); }
void TThreadStringList::SaveToStream(QByteArray& data) { QV_LOCKED(FStringList->SaveToStream(data)); }
QString TThreadStringList::GetNames(int32_t index) { QV_LOCKED(FStringList->Names(index)); }
TObject* TThreadStringList::GetObjects(int32_t index) { QV_LOCKED(FStringList->Objects(index)); }
void TThreadStringList::SetObjects(int32_t index, TObject* obj) { QV_LOCKED(FStringList->setObjects(index, obj)); }
QString TThreadStringList::GetValues(const QString& name) { QV_LOCKED(FStringList->Values(name)); }
void TThreadStringList::SetValues(const QString& name, const QString& value)
{
    QV_LOCKED(FStringList->setValues(name, value));
}
QString TThreadStringList::GetStrings(int32_t index) { QV_LOCKED(FStringList->Strings(index)); }
void TThreadStringList::SetStrings(int32_t index, const QString& s) { QV_LOCKED(FStringList->setStrings(index, s)); }

TDuplicates TThreadStringList::Duplicates() { QV_LOCKED(FStringList->Duplicates()); }
void TThreadStringList::setDuplicates(TDuplicates value) { QV_LOCKED(FStringList->setDuplicates(value)); }
int32_t TThreadStringList::Capacity() { QV_LOCKED(FStringList->Capacity()); }
void TThreadStringList::setCapacity(int32_t value) { QV_LOCKED(FStringList->setCapacity(value)); }
QString TThreadStringList::CommaText() { QV_LOCKED(FStringList->CommaText()); }
void TThreadStringList::setCommaText(const QString& value) { QV_LOCKED(FStringList->setCommaText(value)); }
// Only a snapshot: another thread may add or delete before the caller uses it, so pair it with
// LockList when indexing by it.
int32_t TThreadStringList::Count() { QV_LOCKED(FStringList->Count()); }
QChar TThreadStringList::Delimiter() { QV_LOCKED(FStringList->Delimiter()); }
void TThreadStringList::setDelimiter(QChar value) { QV_LOCKED(FStringList->setDelimiter(value)); }
QString TThreadStringList::DelimitedText() { QV_LOCKED(FStringList->DelimitedText()); }
void TThreadStringList::setDelimitedText(const QString& value) { QV_LOCKED(FStringList->setDelimitedText(value)); }
QString TThreadStringList::Text() { QV_LOCKED(FStringList->Text()); }
void TThreadStringList::setText(const QString& value) { QV_LOCKED(FStringList->setText(value)); }

#undef QV_LOCKED
