#pragma once
// The printed proposal's layout: an A4 document whose every page carries the branch's name and
// the quote's number, sequence and version at its head and the page's number at its foot; the
// body (client, event, halls, items by option, labour, totals, payment proposals, validity and
// the lines for the signatures) flows over as many pages as it needs.

#include "Proposal.h"

#include <QImage>

class QIODevice;

// The proposal as a PDF, written with Qt's own PDF writer.
void WriteProposalPdf(const TProposal& proposal, QIODevice& out);
// A page of the proposal (0 is the first) as it prints, at `dpi` dots per inch; a null image for
// a page the proposal does not have.
QImage ProposalPageImage(const TProposal& proposal, int page, int dpi = 100);
// The body as HTML (the text the pages lay out).
QString ProposalHtml(const TProposal& proposal);
