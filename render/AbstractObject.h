#ifndef LUMEQ_ABSTRACTOBJECT_H
#define LUMEQ_ABSTRACTOBJECT_H

#include <QMatrix4x4>
#include <QVector>

class ShaderProgram;

// A node of a scene graph. Nodes never own each other: every node of a scene
// is a member of the scene object, which alone creates and destroys them.
class AbstractObject
{
public:
    explicit AbstractObject(AbstractObject* parent);
    virtual ~AbstractObject();

    virtual void updateWorldMatrix();
    virtual void draw(ShaderProgram* program);

    void addChild(AbstractObject* child);
    void removeChild(AbstractObject* child);
    void setParent(AbstractObject* parent);

    AbstractObject* parentObject() const { return parent; }
    const QVector<AbstractObject*>& childObjects() const { return children; }

    QMatrix4x4& localMatrix() { return local; }
    const QMatrix4x4& localMatrix() const { return local; }
    QMatrix4x4& worldMatrix() { return world; }
    const QMatrix4x4& worldMatrix() const { return world; }

    AbstractObject(const AbstractObject&) = delete;
    AbstractObject& operator=(const AbstractObject&) = delete;

private:
    AbstractObject* parent;
    QVector<AbstractObject*> children;
    QMatrix4x4 local;
    QMatrix4x4 world;
};

#endif
