/*
 * Keeps a copy of the vectoriser's function table and forwards calls to it. Binding checks the
 * version first, then the answer of the table's own compatibility entry, and only then copies the
 * entries into the shared slots and sets the bound flag. The forwarders test their own slot, not
 * the flag, before they call.
 */
#include "rasterengine/VectorTransfer.h"

#include <cstddef>
#include <cstring>

#include "foundation/ErrorRecord.h"
#include "platform/MessageBox.h"

namespace qmtrace {

namespace {

constexpr int kTransferVersion = 86;

constexpr char kTextVersionMismatch[] =
    "ベクトル変換のＤＬＬとラスタエンジンのＤＬＬとのバージョンが、一致しません。\n"
    "（ラスターエンジン ： %d ，ベクター変換 ： %d）";
constexpr char kTextContentMismatch[] =
    "ベクトル変換のＤＬＬとラスタエンジンのＤＬＬとの内容が、一致しません。";
constexpr char kTextNullEntry[] = "Vectorize の function の取得で、NULL が、ありました。";
constexpr char kTextNotLinked[] = "ベクトル変換のモジュール（DLL）が、正しくリンクされていません。";

// The function entries follow the version and the compatibility entry without gaps.
using FunctionEntry = void (*)();
constexpr size_t kFirstEntry = offsetof(VECT_TRANSFER_INFORMATION, InitVectorizeSnapPara);
constexpr int kEntryCount = 57;
// The copy below treats the entries as one array of 57 pointers, 456 bytes where a pointer has 8;
// a table that grows without a new count stops the build.
static_assert(sizeof(VECT_TRANSFER_INFORMATION) ==
              kFirstEntry + kEntryCount * sizeof(FunctionEntry));

// Written once at load, read afterwards.
VECT_TRANSFER_INFORMATION g_Slots;
bool g_Bound = false;

}  // namespace

bool SetVectorTransferInformation(const VECT_TRANSFER_INFORMATION* table) {
    // Cleared first, so a failed or null call also ends an earlier binding's flag.
    g_Bound = false;
    if (!table) return true;
    if (table->nVersion != kTransferVersion) {
        return ReportErrorFormat(kTextVersionMismatch, kTransferVersion, table->nVersion);
    }
    if (!table->Compatibility || table->Compatibility() != kVectTransferAnswer) {
        return ReportError(kTextContentMismatch);
    }
    FunctionEntry entries[kEntryCount];
    std::memcpy(entries, reinterpret_cast<const char*>(table) + kFirstEntry, sizeof(entries));
    std::memcpy(reinterpret_cast<char*>(&g_Slots) + kFirstEntry, entries, sizeof(entries));
    for (FunctionEntry entry : entries) {
        // A missing entry is only announced; binding goes on, and the forwarders test their slot
        // for null.
        if (!entry) AfxMessageBox(kTextNullEntry);
    }
    g_Bound = true;
    return true;
}

bool IsVectorTransferInformationSet() {
    return g_Bound;
}

bool CheckVectorTransferLink() {
    if (g_Bound) return true;
    return ReportError(kTextNotLinked);
}

void BoundInitVectorizeSnapPara(VECT_SNAP_PARA* para) {
    if (g_Slots.InitVectorizeSnapPara) g_Slots.InitVectorizeSnapPara(para);
}

int BoundVectorizeSnap(int* x, int* y, void* context, int flags, VECT_SNAP_PARA* para) {
    // An empty slot gives 18 while bound, and -1 with the link error recorded while unbound.
    if (!g_Slots.VectorizeSnap) return CheckVectorTransferLink() ? 18 : -1;
    return g_Slots.VectorizeSnap(x, y, context, flags, para);
}

const char* BoundGetVectorErrorText(int code) {
    return g_Slots.GetVectorErrorText ? g_Slots.GetVectorErrorText(code) : "";
}

void BoundVectorizeMemoryLastFree() {
    if (g_Slots.VectorizeMemoryLastFree) g_Slots.VectorizeMemoryLastFree();
}

}  // namespace qmtrace
