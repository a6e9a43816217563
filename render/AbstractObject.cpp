/*
 * Keeps a tree of nodes linked both ways and passes matrix updates and drawing down it, parents
 * first. addChild and removeChild change only the list; the constructor and setParent also keep
 * the child's parent pointer in step.
 */
#include "render/AbstractObject.h"

AbstractObject::AbstractObject(AbstractObject* parent)
    : parent(parent)
{
    if (parent)
        parent->addChild(this);
}

AbstractObject::~AbstractObject() = default;

void AbstractObject::addChild(AbstractObject* child)
{
    children.append(child);
}

void AbstractObject::removeChild(AbstractObject* child)
{
    const int index = children.indexOf(child);
    if (index >= 0)
        children.remove(index);
}

void AbstractObject::setParent(AbstractObject* newParent)
{
    if (parent)
        parent->removeChild(this);
    parent = newParent;
    if (parent)
        parent->addChild(this);
}

void AbstractObject::updateWorldMatrix()
{
    // Uses the parent's stored matrix, so ancestors must be updated before this node.
    if (parent)
        world = parent->worldMatrix() * local;
    else
        world = local;

    // Index loop: a child may appear twice, and each entry is visited.
    for (int i = 0; i < children.size(); ++i)
        children.at(i)->updateWorldMatrix();
}

void AbstractObject::draw(ShaderProgram* program)
{
    for (int i = 0; i < children.size(); ++i)
        children.at(i)->draw(program);
}
