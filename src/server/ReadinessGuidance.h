#pragma once
// What the operator does about a finding of a quote's readiness report: which screen, which
// person, which password. One sentence for each finding's code; the report gives a finding
// its own where it knows more (the supervisor whose password is asked, the parent quote).

#include <QString>

QString GuidanceFor(const QString& code);
