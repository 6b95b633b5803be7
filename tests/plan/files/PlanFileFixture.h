// Helpers of the plan-file and device-format tests: a converter-like control with scripted
// dialogs, a generated plan, a text form of a document for comparisons, and readers that
// list the items or blocks of written bytes.
#pragma once

#include "plan/core/PlanValueStream.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/Layer.h"

#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace plantest {

// The items of a plan-file byte run: IDs in order.
QList<int> itemIds(const QByteArray &bytes);

// One block of a device file: tag, size and content offset.
struct Block
{
    std::int32_t tag = 0;
    std::int32_t size = 0;
    qsizetype offset = 0;
};
// The blocks after the lead and version.
QList<Block> blocksOf(const QByteArray &bytes);
QList<int> tagsOf(const QByteArray &bytes);

// Fills the control with a plan of the given size: two layers, two reference lines, shapes
// of varied settings, a symbol order.
void fillPlan(plan::TZokCad &cad, int shapes);

// Appends one shape of each basic kind (polyline, ellipse, rectangle, arc, Bezier curve,
// polygon, curved polygon, revision cloud) with settings of its own, offset by (dx, dy).
void addBasicShapes(plan::TZokCad &cad, float dx = 0, float dy = 0);
// Appends a text, a dimension chain, a room label and a scale ruler, moved by (dx, dy).
void addAnnotationShapes(plan::TZokCad &cad, float dx = 0, float dy = 0);
// Appends two note pins at (3, 17) and (5, 17), moved by (dx, dy): one with two notes, one
// without any.
void addNoteShapes(plan::TZokCad &cad, float dx = 0, float dy = 0);
// Appends a wall set of three walls from (0, 20) with an opening on the second wall and
// walls of their own thickness, moved by (dx, dy).
void addWallShapes(plan::TZokCad &cad, float dx = 0, float dy = 0);

// Appends a symbol group (a polyline, an ellipse, a text and a curved polygon) and a group
// whose children may not be edited one by one (a rectangle and a polygon), moved by (dx, dy).
void addGroupShapes(plan::TZokCad &cad, float dx = 0, float dy = 0);

// One shape's device record (block 1000 and what follows), and the shape read back from
// such bytes by the control.
QByteArray deviceRecord(plan::TBaseShape &shape, bool appMode);
std::unique_ptr<plan::TBaseShape> readDeviceRecord(plan::TZokCad &cad, const QByteArray &bytes);

// The text form of one shape or of the whole document. deviceOnly leaves out what the
// device format does not carry (points in their save mode, Language7-10, symbol order).
QString describe(const plan::TBaseShape &shape, bool deviceOnly);
QString describe(const plan::TZokCad &cad, bool deviceOnly);
QString describeHeader(const plan::TPlanHeader &h);

// The 22 UseOptions flags as text, for checking that reads leave them as they were.
QString defaultFlags(const plan::TZokCad &cad);
void setAllDefaultFlags(plan::TZokCad &cad, bool on);

// What the progress events of a control's loads (or saves) reported: the percentages of the
// running events and the other stages in order.
struct ProgressLog
{
    QList<int> running;
    QList<int> stages;
};
void recordProgress(plan::TZokCad &cad, bool loading, ProgressLog &log);

QByteArray planFileBytes(plan::TZokCad &cad);
QByteArray deviceBytes(plan::TZokCad &cad, bool appMode = false);

// A control as the library's converter makes it, with a scripted dialog service installed
// for its lifetime.
struct ConverterFixture
{
    ConverterFixture();
    ~ConverterFixture();
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<plan::TZokCad> cad;
    QStringList messages() const;
};

} // namespace plantest
