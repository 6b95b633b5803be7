#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace db {

// A record filter expression such as "Type=1", "ParentID=12 AND State<>1" or
// "UniqueID = 'a1b2...'": comparisons (=, <>, !=, <, >, <=, >=, IS [NOT] NULL) of column
// names, numbers, quoted texts, NULL, TRUE and FALSE, combined with AND, OR, NOT and
// parentheses. As in SQL, a comparison with NULL is unknown and a row is shown only when the
// whole expression is true; texts compare with case.
class TFilterExpression
{
public:
    struct Node;

    // Resolves a column name to its position (-1 when there is none).
    using TResolver = std::function<int(const QString &)>;
    // Gives the value of a column of the row being tested.
    using TValueReader = std::function<QVariant(int)>;

    // Raises EDatabaseEngineException for a malformed expression or an unknown column.
    static std::shared_ptr<TFilterExpression> Compile(
        const QString &text, const TResolver &resolver);
    bool Matches(const TValueReader &value) const;

private:
    std::shared_ptr<Node> FRoot;
};

} // namespace db
