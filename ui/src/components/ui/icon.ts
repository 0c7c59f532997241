import type { ComponentType } from 'react';

export type IconComponent = ComponentType<{ className?: string }>;
