#pragma once
// The reports that list subjects one per row, to be worked through by hand: comments and
// unpaid, checked and delivered (a page per home folder), unphotographed subjects.

#include <memory>

class CReportGenerator;
class CTheDocument;

std::unique_ptr<CReportGenerator> MakeCommentsUnpaidReport(CTheDocument &document);
std::unique_ptr<CReportGenerator> MakeCheckedDeliveredReport(CTheDocument &document);
std::unique_ptr<CReportGenerator> MakeUnphotographedReport(CTheDocument &document);
