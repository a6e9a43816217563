/*
 * Checks how nodes of a scene graph attach, detach and combine their matrices. Each test builds a
 * small tree and, where placement matters, calls updateWorldMatrix() on the top node before
 * reading the world matrices that depend on it. Child lists are compared by pointer and by order,
 * since both walks follow that order. Where the visits themselves matter, recording nodes append
 * to one shared log that is compared as a whole.
 */
#include "render/AbstractObject.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A node that writes its name into a shared log whenever a walk reaches it.
class RecordingNode : public AbstractObject
{
public:
    // Passing parent to the base constructor is enough to attach the node. The log is borrowed, so
    // it must not be null and has to outlive the walks.
    RecordingNode(AbstractObject* parent, std::string name, std::vector<std::string>* log)
        : AbstractObject(parent), name(std::move(name)), log(log)
    {
    }

    void updateWorldMatrix() override
    {
        // The entry goes in before the base call, which carries the walk on to the children;
        // logging afterwards would list children ahead of their parent.
        log->push_back("u:" + name);
        AbstractObject::updateWorldMatrix();
    }
    void draw(ShaderProgram* program) override
    {
        log->push_back("d:" + name);
        AbstractObject::draw(program);
    }

private:
    std::string name;
    std::vector<std::string>* log;
};

QMatrix4x4 randomAffine(std::mt19937& random)
{
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::uniform_real_distribution<float> factor(0.5f, 2.0f);
    QMatrix4x4 m;
    // Each Qt call multiplies on the right, so m is translation times rotation times scale, and a
    // point is scaled first and moved last.
    m.translate(coordinate(random), coordinate(random), coordinate(random));
    // The fixed z of 1 keeps the axis from having zero length, whatever the other two draws give.
    m.rotate(angle(random), QVector3D(coordinate(random), coordinate(random), 1.0f));
    m.scale(factor(random), factor(random), factor(random));
    return m;
}

void expectMatrixNear(const QMatrix4x4& expected, const QMatrix4x4& actual, float tolerance)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(expected(row, column), actual(row, column), tolerance)
                << "element (" << row << ", " << column << ")";
}

// Gives the same matrix on each call, so tests can set it in one place and compare exactly against
// a second call.
QMatrix4x4 someMatrix()
{
    QMatrix4x4 m;
    m.translate(1.0f, -2.0f, 3.0f);
    m.rotate(30.0f, 0.0f, 1.0f, 0.0f);
    m.scale(2.0f);
    return m;
}

} // namespace

TEST(AbstractObject, ConstructionWithParentAppendsAsLastChild)
{
    AbstractObject root(nullptr);
    AbstractObject first(&root);
    AbstractObject second(&root);
    ASSERT_EQ(root.childObjects().size(), 2);
    EXPECT_EQ(root.childObjects().at(0), &first);
    EXPECT_EQ(root.childObjects().at(1), &second);
    EXPECT_EQ(second.parentObject(), &root);
    EXPECT_EQ(root.parentObject(), nullptr);
    EXPECT_TRUE(first.localMatrix().isIdentity());
    EXPECT_TRUE(first.worldMatrix().isIdentity());
}

TEST(AbstractObject, RootWorldMatrixEqualsLocalMatrix)
{
    AbstractObject root(nullptr);
    root.localMatrix() = someMatrix();
    root.updateWorldMatrix();
    EXPECT_EQ(root.worldMatrix(), someMatrix());
}

TEST(AbstractObject, IdentityChildTakesParentWorldAndChildOfIdentityKeepsOwnLocal)
{
    AbstractObject root(nullptr);
    AbstractObject moved(&root);
    AbstractObject identityChild(&moved);
    AbstractObject plain(&root);
    AbstractObject underPlain(&plain);
    moved.localMatrix() = someMatrix();
    underPlain.localMatrix() = someMatrix();

    root.updateWorldMatrix();

    EXPECT_EQ(identityChild.worldMatrix(), moved.worldMatrix());
    EXPECT_EQ(underPlain.worldMatrix(), someMatrix());
}

// Oracle: the world matrix is the product of the local matrices on the path
// from the root down to the node, the root's on the left.
TEST(AbstractObject, WorldMatricesOfRandomTreeMatchProductAlongPath)
{
    std::mt19937 random(12345);
    std::vector<std::unique_ptr<AbstractObject>> nodes;
    nodes.push_back(std::make_unique<AbstractObject>(nullptr));
    std::vector<int> parentIndex = {-1};
    for (int i = 1; i < 40; ++i) {
        // Drawing from 0 to i - 1 picks a node that already exists, so there are no cycles and
        // node 0 is the one root.
        const int parent = std::uniform_int_distribution<int>(0, i - 1)(random);
        nodes.push_back(std::make_unique<AbstractObject>(nodes[parent].get()));
        parentIndex.push_back(parent);
    }
    for (auto& node : nodes)
        node->localMatrix() = randomAffine(random);

    nodes[0]->updateWorldMatrix();

    for (int i = 0; i < int(nodes.size()); ++i) {
        QMatrix4x4 expected;
        // Climbs to the root, where -1 ends the loop. For the path 0, 3, 7 expected becomes L7,
        // then L3 L7, then L0 L3 L7, with Ln the local matrix of node n.
        for (int j = i; j >= 0; j = parentIndex[j])
            expected = nodes[j]->localMatrix() * expected;
        SCOPED_TRACE("node " + std::to_string(i));
        expectMatrixNear(expected, nodes[i]->worldMatrix(), 1e-3f);
    }
}

TEST(AbstractObject, WalksArePreOrderAndVisitChildrenInAttachmentOrder)
{
    std::vector<std::string> log;
    RecordingNode root(nullptr, "root", &log);
    RecordingNode a(&root, "a", &log);
    RecordingNode a1(&a, "a1", &log);
    RecordingNode b(&root, "b", &log);
    // a2 joins a after b exists, so creation order and pre-order differ: a2 must still come before
    // b.
    RecordingNode a2(&a, "a2", &log);

    root.updateWorldMatrix();
    root.draw(nullptr);

    const std::vector<std::string> expected = {
        "u:root", "u:a", "u:a1", "u:a2", "u:b",
        "d:root", "d:a", "d:a1", "d:a2", "d:b",
    };
    EXPECT_EQ(log, expected);
}

TEST(AbstractObject, ChildAddedTwiceIsVisitedTwiceByEachWalk)
{
    std::vector<std::string> log;
    RecordingNode root(nullptr, "root", &log);
    RecordingNode child(&root, "child", &log);
    // The constructor has already attached child, so this call makes a second entry for the same
    // node.
    root.addChild(&child);

    root.updateWorldMatrix();
    root.draw(nullptr);

    const std::vector<std::string> expected = {
        "u:root", "u:child", "u:child",
        "d:root", "d:child", "d:child",
    };
    EXPECT_EQ(log, expected);
}

TEST(AbstractObject, RemoveChildOfAbsentNodeLeavesListUnchanged)
{
    AbstractObject root(nullptr);
    AbstractObject a(&root);
    AbstractObject b(&root);
    AbstractObject stranger(nullptr);

    root.removeChild(&stranger);

    const QVector<AbstractObject*> expected = {&a, &b};
    EXPECT_EQ(root.childObjects(), expected);
}

TEST(AbstractObject, RemoveChildOfDuplicateRemovesOnlyFirstAndKeepsOrder)
{
    AbstractObject root(nullptr);
    AbstractObject a(&root);
    AbstractObject b(&root);
    AbstractObject c(&root);
    root.addChild(&a); // a, b, c, a

    root.removeChild(&a);

    // Removing the last match instead would leave a, b, c, so this order tells the two apart.
    const QVector<AbstractObject*> expected = {&b, &c, &a};
    EXPECT_EQ(root.childObjects(), expected);
}

TEST(AbstractObject, SetParentNullDetachesAndWorldBecomesLocal)
{
    AbstractObject root(nullptr);
    AbstractObject child(&root);
    root.localMatrix().translate(5.0f, 0.0f, 0.0f);
    child.localMatrix().translate(0.0f, 1.0f, 0.0f);
    root.updateWorldMatrix();
    // Makes sure the parent's shift had reached the child, (5, 1, 0) against a local (0, 1, 0);
    // otherwise the final equality would prove nothing.
    ASSERT_NE(child.worldMatrix(), child.localMatrix());

    child.setParent(nullptr);

    EXPECT_TRUE(root.childObjects().isEmpty());
    EXPECT_EQ(child.parentObject(), nullptr);
    // The walk starts at the child itself, as root no longer lists it.
    child.updateWorldMatrix();
    EXPECT_EQ(child.worldMatrix(), child.localMatrix());
}

TEST(AbstractObject, SetParentMovesNodeToEndOfNewParentAndKeepsLocalMatrix)
{
    AbstractObject oldParent(nullptr);
    AbstractObject newParent(nullptr);
    AbstractObject existing(&newParent);
    AbstractObject node(&oldParent);
    node.localMatrix() = someMatrix();

    node.setParent(&newParent);

    EXPECT_TRUE(oldParent.childObjects().isEmpty());
    const QVector<AbstractObject*> expected = {&existing, &node};
    EXPECT_EQ(newParent.childObjects(), expected);
    EXPECT_EQ(node.parentObject(), &newParent);
    // Only the local matrix is kept; it is not adjusted to hold the node's old place in the world.
    EXPECT_EQ(node.localMatrix(), someMatrix());
}
