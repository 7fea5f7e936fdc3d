// Translation of the front end's parameter block into the vectoriser's block and options.
#pragma once

#include <cstdio>

#include "interface/frontend/FrontEndFiles.h"
#include "interface/frontend/MainPara.h"
#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Fills the words of `v` that the front end decides (the rest keep what GetVectorDefaultPara
// gave), builds the notch request and sets the options. The block comes from a file: rows and
// sizes are clamped, a non-finite double takes its default. 0, or 1 (the vectoriser's "out of
// memory") when the largest line length does not fit an int.
int SetVectorParaFromMainPara(Vect_P* v, const VECT_MAIN_PARA* m, FILE* workFileA, FILE* workFileB,
                              const FrontEndImage* image, const char* workPrefix);

void SetDeleteNotchParaFromMainPara(Vect_P* v, const VECT_MAIN_PARA* m);

// "%sVA.TMP", "%sVB.TMP" and "%sVC.TMP" with the prefix.
std::string MakeWorkFileNameVA(const char* workPrefix);
std::string MakeWorkFileNameVB(const char* workPrefix);
std::string MakeWorkFileNameVC(const char* workPrefix);

}  // namespace qmtrace
