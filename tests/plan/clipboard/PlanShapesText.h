// The shapes of a plan as text for comparing a pasted plan with its source: GUIDs and the
// stored centres of self-centring shapes aside (drags set those; nothing reads them), texts
// laid out, coordinates rounded to 0.1 mm, without the view's header.
#pragma once

#include "tests/plan/files/PlanFileFixture.h"

#include <QRegularExpression>

#include <cmath>

namespace plantest {

// (ADX, ADY): the shapes are moved by it first.
inline QString pastedShapesText(plan::TZokCad &ACad, double ADX = 0, double ADY = 0)
{
    ACad.DeselectAll();
    for (plan::TBaseShape *s : ACad.Shapes) {
        if (ADX != 0 || ADY != 0)
            ACad.MoveShape(s, ADX, ADY);
        if (s->FCenterPointMode == plan::cpmCentered)
            s->FCenterPoint = plan::MyPoint(0, 0);
    }
    ACad.UpdateTextAfterRatioChanged();
    QString text = describe(ACad, false);
    text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
    static const QRegularExpression guid(QStringLiteral("\\{[0-9A-F-]{36}\\}"));
    text.replace(guid, QStringLiteral("{guid}"));
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?(e-?[0-9]+)?"));
    QString out;
    qsizetype at = 0;
    for (const auto &m : number.globalMatch(text)) {
        out += text.mid(at, m.capturedStart() - at);
        const double v = std::round(m.captured().toDouble() * 10000) / 10000;
        out += QString::number(v == 0 ? 0.0 : v, 'f', 4);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

} // namespace plantest
