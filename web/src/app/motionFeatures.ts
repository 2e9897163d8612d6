// Animation features (layout included) load as their own chunk after first paint.
import { domMax } from 'motion/react';

export default domMax;
